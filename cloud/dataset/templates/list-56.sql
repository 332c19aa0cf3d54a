 select * from V_STOCKBILL where FTYPE=103  order by FDate Desc,FInterID Desc,FEntryID asc 
