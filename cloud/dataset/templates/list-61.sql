 select * from V_STOCKBILL where FTYPE=112  order by FDate Desc,FInterID Desc,FEntryID asc 
