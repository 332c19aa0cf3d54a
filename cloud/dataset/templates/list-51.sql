 select * from V_ORDERBILL where 1=1  order by FDate Desc,FInterID Desc,FEntryID asc 
